// What other rooms may use of get_papers: they import this file only.
export { KEYS, writeText } from './data/storage';
