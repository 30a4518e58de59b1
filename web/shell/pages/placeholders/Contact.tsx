import { PendingPage } from '../../routes/PendingPage';

export default function Contact() {
  return <PendingPage title="Contact" standalone />;
}
