export { ProtectedLayout } from './ProtectedLayout';
