// The drug-safety model the pages import: the vocabulary and view functions with the service
// calls that travel with them.
export * from './pv-records';
export * from './pv-calls';
