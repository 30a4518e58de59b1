import { PendingPage } from '../../routes/PendingPage';

export default function PaymentSuccess() {
  return <PendingPage title="Payment complete" standalone />;
}
