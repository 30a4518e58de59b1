import { PendingPage } from '../../routes/PendingPage';

export default function Eula() {
  return <PendingPage title="Desktop license agreement" standalone />;
}
