// Each feature's stand-in routes live in their own module here and are listed once.
// Entries: [method, pattern, handler, { public }], patterns relative to /api/v1/.
import { GET_PAPERS_ROUTES } from './get_papers.mjs';

export const FEATURE_ROUTES = [...GET_PAPERS_ROUTES];
