// The page's first module. It imports only the failure page, so it can still say something
// useful when the shell module cannot be loaded or fails while starting, and the component
// library's styles of the first screen, which make the page's first style sheet.
import '../../kit/theme/first-screen-mantine.css';
import { showStartupFailure } from './startup-failure';

import('./bootstrap').then((shell) => shell.start()).catch(showStartupFailure);
