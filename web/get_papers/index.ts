// The Get papers page: what other rooms may use of it; they import this file only.
export { KEYS, writeText } from './data/storage';
export { getPapersRoutes } from './routes';
