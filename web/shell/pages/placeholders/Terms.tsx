import { PendingPage } from '../../routes/PendingPage';

export default function Terms() {
  return <PendingPage title="Terms of service" standalone />;
}
