import { PendingPage } from '../../routes/PendingPage';

export default function GetPapers() {
  return <PendingPage title="Get papers" />;
}
