// The face the first screen's text uses; the browser fetches each file only when text needs it.
// The other faces of the look come with the styles after the first screen (more-fonts.ts).
import '@fontsource-variable/inter/wght.css';
import '@fontsource-variable/inter/wght-italic.css';
