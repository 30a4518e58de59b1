import { PendingPage } from '../../routes/PendingPage';

export default function Payments() {
  return <PendingPage title="Plans" standalone />;
}
