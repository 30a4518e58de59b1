import { PendingPage } from '../../routes/PendingPage';

export default function PlatformAdmin() {
  return <PendingPage title="Platform admin" />;
}
