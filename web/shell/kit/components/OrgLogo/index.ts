export { OrgLogo, orgLogoSrc } from './OrgLogo';
export type { OrgLogoProps } from './OrgLogo';
