// The platform admin console: what other rooms may use of it; they import this file only.
export { platformAdminRoutes } from './routes';
