import { PendingPage } from '../../routes/PendingPage';

export default function NotificationsInbox() {
  return <PendingPage title="Notifications" />;
}
