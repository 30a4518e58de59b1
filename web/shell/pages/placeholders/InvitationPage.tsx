import { PendingPage } from '../../routes/PendingPage';

export default function InvitationPage() {
  return <PendingPage title="Invitation" />;
}
