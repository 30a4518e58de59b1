export { SignInGate } from './SignInGate';
