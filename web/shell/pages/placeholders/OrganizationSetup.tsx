import { PendingPage } from '../../routes/PendingPage';

export default function OrganizationSetup() {
  return <PendingPage title="Organization setup" />;
}
