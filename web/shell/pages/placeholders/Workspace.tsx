import { PendingPage } from '../../routes/PendingPage';

export default function Workspace() {
  return <PendingPage title="Workspace" />;
}
