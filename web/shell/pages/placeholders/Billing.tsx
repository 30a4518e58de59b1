import { PendingPage } from '../../routes/PendingPage';

export default function Billing() {
  return <PendingPage title="Billing" />;
}
