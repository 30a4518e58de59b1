export { ProfileForm, type ProfileFields, type ProfileFormProps } from './ProfileForm';
// The appearance switch, the paper mode and the two-factor pieces travel with the form: the
// welcome dialog and the Account page use them together.
export { ThemeToggle } from '../ThemeToggle';
export { isSepiaMode, markThemeChosen, setSepiaMode, themeChosen, useSepiaMode } from '../../../kit/theme/paper-mode';
export { MFA_ACR_VALUE, stepUpLoginOptions, useSecurityStatus, type SecurityStatus } from '../security';
