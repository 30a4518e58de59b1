export { UserBar } from './UserBar';
