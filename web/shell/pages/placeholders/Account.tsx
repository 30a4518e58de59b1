import { PendingPage } from '../../routes/PendingPage';

export default function Account() {
  return <PendingPage title="Account settings" />;
}
