// How the New task pane is opened with a task already chosen: from the Library, or to follow on
// from or rerun a finished project.
import type { VaultLaunch } from '../url-state';

export type ScreeningLaunch = VaultLaunch | { kind: 'full_text_follow_on'; sourceJobId: string } | { kind: 'rerun'; jobId: string };
