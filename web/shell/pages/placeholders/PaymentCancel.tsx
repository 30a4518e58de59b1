import { PendingPage } from '../../routes/PendingPage';

export default function PaymentCancel() {
  return <PendingPage title="Payment cancelled" standalone />;
}
