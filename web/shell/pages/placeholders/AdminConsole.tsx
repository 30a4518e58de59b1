import { PendingPage } from '../../routes/PendingPage';

export default function AdminConsole() {
  return <PendingPage title="Manage organization" />;
}
