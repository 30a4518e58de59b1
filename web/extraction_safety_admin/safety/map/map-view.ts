// The country map's view arithmetic and data split, apart from the shapes so it tests alone.
import { toAtlasName } from '../pv-model';

export const MAP_WIDTH = 960;
export const MAP_HEIGHT = 480;
export const MIN_ZOOM = 1;
export const MAX_ZOOM = 8;
export const ZOOM_STEP = 1.6;
export const WHEEL_RATE = 0.0015;
export const DRAG_THRESHOLD = 4;

export interface MapView {
  k: number;
  x: number;
  y: number;
}

export const INITIAL_VIEW: Readonly<MapView> = Object.freeze({ k: 1, x: 0, y: 0 });

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** Keeps the map covering its frame at every zoom. */
export function clampView({ k, x, y }: MapView): MapView {
  const zoom = clamp(k, MIN_ZOOM, MAX_ZOOM);
  return { k: zoom, x: clamp(x, MAP_WIDTH * (1 - zoom), 0), y: clamp(y, MAP_HEIGHT * (1 - zoom), 0) };
}

/** Zooms by `factor` keeping the drawing point (px, py) where it is, unless clamping moves it. */
export function zoomAt(view: MapView, factor: number, px: number, py: number): MapView {
  const k = clamp(view.k * factor, MIN_ZOOM, MAX_ZOOM);
  const a = k / view.k;
  return clampView({ k, x: px - (px - view.x) * a, y: py - (py - view.y) * a });
}

export const wheelFactor = (deltaY: number) => Math.exp(-WHEEL_RATE * deltaY);

export const isInitial = (view: MapView) => view.k === 1 && view.x === 0 && view.y === 0;

/** Drawing units per screen pixel, and the drawing point under a screen point. */
export function screenToMap(rect: { left: number; top: number; width: number }, clientX: number, clientY: number) {
  if (!rect.width) return { scale: 1, x: MAP_WIDTH / 2, y: MAP_HEIGHT / 2 };
  const scale = MAP_WIDTH / rect.width;
  return { scale, x: (clientX - rect.left) * scale, y: (clientY - rect.top) * scale };
}

export const movedFar = (dx: number, dy: number) => Math.hypot(dx, dy) >= DRAG_THRESHOLD;

export interface CountryCount {
  country: string | null;
  count: number;
  /** Patients placed by the corresponding author's country; a flag counts as one. */
  from_affiliation?: number | boolean | null;
}

export interface CountrySplit {
  fromAffiliation: number;
  notStated: number;
  onMap: Map<string, { count: number; fromAffiliation: number }>;
  offMap: Array<{ country: string; count: number }>;
  maximum: number;
}

export function splitCountries(countries: readonly CountryCount[] | null | undefined, drawn: ReadonlySet<string>): CountrySplit {
  const split: CountrySplit = { fromAffiliation: 0, notStated: 0, onMap: new Map(), offMap: [], maximum: 0 };
  for (const entry of countries ?? []) {
    const placed = Number(entry.from_affiliation ?? 0) || 0;
    split.fromAffiliation += placed;
    if (entry.country === null || entry.country === undefined || entry.country === '') {
      split.notStated += entry.count;
      continue;
    }
    const atlas = toAtlasName(entry.country);
    if (drawn.has(atlas)) split.onMap.set(atlas, { count: entry.count, fromAffiliation: placed });
    else split.offMap.push({ country: entry.country, count: entry.count });
  }
  for (const { count } of split.onMap.values()) split.maximum = Math.max(split.maximum, count);
  for (const { count } of split.offMap) split.maximum = Math.max(split.maximum, count);
  return split;
}

export const patientsText = (count: number) => `${count.toLocaleString()} ${count === 1 ? 'patient' : 'patients'}`;
