export { StartedMarker } from './StartedMarker';
