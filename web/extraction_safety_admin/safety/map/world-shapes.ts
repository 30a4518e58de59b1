// The world's country outlines as SVG paths, projected once when this module loads: panning and
// zooming only move the group that holds them.
import { geoNaturalEarth1, geoPath } from 'd3-geo';
import type { Feature, FeatureCollection, Geometry } from 'geojson';
import { feature } from 'topojson-client';
import countries110m from 'world-atlas/countries-110m.json';

import { MAP_HEIGHT, MAP_WIDTH } from './map-view';

export interface CountryShape {
  name: string;
  d: string;
}

type Named = Feature<Geometry, { name?: string }>;
type Topology = Parameters<typeof feature>[0];

export function projectShapes(topology: Topology): CountryShape[] {
  // The atlas keeps its countries as one collection named "countries".
  const collection = feature(topology, 'countries') as unknown as FeatureCollection<Geometry, { name?: string }>;
  const kept: Named[] = collection.features.filter((f) => f.properties?.name !== 'Antarctica');
  const projection = geoNaturalEarth1().fitSize([MAP_WIDTH, MAP_HEIGHT], { type: 'FeatureCollection', features: kept });
  const path = geoPath(projection);
  return kept.flatMap((f) => {
    const d = path(f) ?? '';
    return d ? [{ name: f.properties?.name ?? '', d }] : [];
  });
}

export const SHAPES: readonly CountryShape[] = projectShapes(countries110m as unknown as Topology);
export const DRAWN_NAMES: ReadonlySet<string> = new Set(SHAPES.map((shape) => shape.name));
