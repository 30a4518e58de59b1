import { PendingPage } from '../../routes/PendingPage';

export default function Vault() {
  return <PendingPage title="My library" standalone />;
}
