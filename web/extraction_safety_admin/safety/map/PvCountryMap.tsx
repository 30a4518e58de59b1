// Where the patients of a check come from: a shaded world map to pan, zoom and pick a country,
// which filters the case table. Loaded on first use; it carries the world's shapes.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';

import { fromAtlasName, mapShade, toAtlasName } from '../pv-model';
import {
  clampView,
  INITIAL_VIEW,
  isInitial,
  MAP_HEIGHT,
  MAP_WIDTH,
  MAX_ZOOM,
  MIN_ZOOM,
  movedFar,
  patientsText,
  screenToMap,
  splitCountries,
  wheelFactor,
  ZOOM_STEP,
  zoomAt,
  type CountryCount,
  type MapView,
} from './map-view';
import { DRAWN_NAMES, SHAPES } from './world-shapes';
import './country-map.css';

export interface PvCountryMapProps {
  countries: readonly CountryCount[] | null | undefined;
  selected: string | null;
  onSelect: (country: string | null) => void;
}

interface Drag {
  pointerId: number;
  startX: number;
  startY: number;
  viewX: number;
  viewY: number;
  moved: boolean;
}

const SHADES = [0, 1, 2, 3, 4] as const;
const activates = (event: KeyboardEvent) => event.key === 'Enter' || event.key === ' ';

export function PvCountryMap({ countries, selected, onSelect }: PvCountryMapProps) {
  const split = useMemo(() => splitCountries(countries, DRAWN_NAMES), [countries]);
  const [view, setView] = useState<MapView>(INITIAL_VIEW);
  const [hover, setHover] = useState<{ name: string; x: number; y: number } | null>(null);
  const [dragging, setDragging] = useState(false);
  const svgRef = useRef<SVGSVGElement>(null);
  const frameRef = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const swallowClick = useRef(false);
  const viewRef = useRef(view);
  viewRef.current = view;
  const selectedAtlas = selected ? toAtlasName(selected) : null;

  // React's wheel listener is passive, so the page would scroll; this one may prevent it.
  useEffect(() => {
    const svg = svgRef.current;
    if (!svg) return;
    const onWheel = (event: globalThis.WheelEvent) => {
      event.preventDefault();
      const point = screenToMap(svg.getBoundingClientRect(), event.clientX, event.clientY);
      setView((current) => zoomAt(current, wheelFactor(event.deltaY), point.x, point.y));
    };
    svg.addEventListener('wheel', onWheel, { passive: false });
    return () => svg.removeEventListener('wheel', onWheel);
  }, []);

  const pick = (atlasName: string) => {
    const name = fromAtlasName(atlasName);
    onSelect(selected === name ? null : name);
  };

  const onPointerDown = (event: PointerEvent<SVGSVGElement>) => {
    if (event.button !== 0) return;
    drag.current = { pointerId: event.pointerId, startX: event.clientX, startY: event.clientY, viewX: view.x, viewY: view.y, moved: false };
  };

  const onPointerMove = (event: PointerEvent<SVGSVGElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const dx = event.clientX - current.startX;
    const dy = event.clientY - current.startY;
    if (!current.moved) {
      if (!movedFar(dx, dy)) return;
      current.moved = true;
      setDragging(true);
      setHover(null);
      event.currentTarget.setPointerCapture?.(event.pointerId);
    }
    const { scale } = screenToMap(event.currentTarget.getBoundingClientRect(), 0, 0);
    setView((v) => clampView({ k: v.k, x: current.viewX + dx * scale, y: current.viewY + dy * scale }));
  };

  const endDrag = (event: PointerEvent<SVGSVGElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    drag.current = null;
    if (current.moved) {
      swallowClick.current = true;
      setTimeout(() => (swallowClick.current = false), 0);
      setDragging(false);
    }
  };

  const onCountryClick = (atlasName: string) => {
    if (swallowClick.current) return;
    pick(atlasName);
  };

  const hoverAt = (name: string, event: PointerEvent) => {
    if (drag.current?.moved) return;
    const frame = frameRef.current?.getBoundingClientRect();
    setHover({ name, x: event.clientX - (frame?.left ?? 0), y: event.clientY - (frame?.top ?? 0) });
  };

  const hovered = hover ? split.onMap.get(hover.name) : undefined;

  // The paths change with the data and the selection only; a pan or zoom moves just the group.
  const act = useRef({ pick, onCountryClick, hoverAt, setHover });
  act.current = { pick, onCountryClick, hoverAt, setHover };
  const paths = useMemo(
    () =>
      SHAPES.map((shape, index) => {
        const entry = split.onMap.get(shape.name);
        const fill = `var(--chart-map-${mapShade(entry?.count ?? 0, split.maximum)})`;
        const isSelected = shape.name === selectedAtlas;
        if (!entry) return <path key={index} d={shape.d} fill={fill} className="pv-map__country" data-country={shape.name} />;
        const name = fromAtlasName(shape.name);
        return (
          <path
            key={index}
            d={shape.d}
            fill={fill}
            data-country={shape.name}
            className={isSelected ? 'pv-map__country pv-map__country--on pv-map__country--selected' : 'pv-map__country pv-map__country--on'}
            role="button"
            tabIndex={0}
            aria-label={`${name}: ${patientsText(entry.count)}`}
            aria-pressed={isSelected}
            onClick={() => act.current.onCountryClick(shape.name)}
            onKeyDown={(event) => {
              if (!activates(event)) return;
              event.preventDefault();
              act.current.pick(shape.name);
            }}
            onPointerMove={(event) => act.current.hoverAt(shape.name, event)}
            onPointerLeave={() => act.current.setHover(null)}
          />
        );
      }),
    [split, selectedAtlas],
  );

  return (
    <div className="pv-map">
      <div className="pv-map__head">
        <span className="pv-map__title">Where patients come from</span>
        <div className="pv-map__zoom" role="group" aria-label="Map zoom">
          <button type="button" aria-label="Zoom in" disabled={view.k >= MAX_ZOOM} onClick={() => setView((v) => zoomAt(v, ZOOM_STEP, MAP_WIDTH / 2, MAP_HEIGHT / 2))}>
            +
          </button>
          <button type="button" aria-label="Zoom out" disabled={view.k <= MIN_ZOOM} onClick={() => setView((v) => zoomAt(v, 1 / ZOOM_STEP, MAP_WIDTH / 2, MAP_HEIGHT / 2))}>
            −
          </button>
          <button type="button" aria-label="Reset map" disabled={isInitial(view)} onClick={() => setView(INITIAL_VIEW)}>
            Reset
          </button>
        </div>
      </div>
      <div className="pv-map__frame" ref={frameRef}>
        <svg
          ref={svgRef}
          className={dragging ? 'pv-map__svg pv-map__svg--dragging' : 'pv-map__svg'}
          viewBox={`0 0 ${MAP_WIDTH} ${MAP_HEIGHT}`}
          role="group"
          aria-label="Patients by country. Drag to move, scroll to zoom. Choose a country to filter the table."
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={endDrag}
          onPointerCancel={endDrag}
        >
          <g transform={`translate(${view.x} ${view.y}) scale(${view.k})`}>{paths}</g>
        </svg>
        {hover && hovered && !dragging && (
          <div className="pv-map__tip" style={{ left: hover.x + 12, top: hover.y + 12 }}>
            {fromAtlasName(hover.name)}: {patientsText(hovered.count)}
            {hovered.fromAffiliation > 0 && ` (${hovered.fromAffiliation.toLocaleString()} by author's country)`}
          </div>
        )}
      </div>
      <div className="pv-map__legend" role="group" aria-label="Legend">
        <span>Patients</span>
        <span>0</span>
        {SHADES.map((shade) => (
          <span key={shade} className="pv-map__swatch" style={{ background: `var(--chart-map-${shade})` }} />
        ))}
        <span>{split.maximum.toLocaleString()}</span>
      </div>
      <div className="pv-map__notes">
        {split.fromAffiliation > 0 && <p>{split.fromAffiliation.toLocaleString()} placed by the corresponding author's country because the case does not name one.</p>}
        {split.notStated > 0 && <p>Country not stated: {split.notStated.toLocaleString()}</p>}
        {split.offMap.length > 0 && (
          <p>
            Too small to draw:{' '}
            {split.offMap.map((entry, index) => (
              <span key={`${entry.country}-${index}`}>
                {index > 0 && ', '}
                <span
                  role="button"
                  tabIndex={0}
                  aria-pressed={selected === entry.country}
                  className={selected === entry.country ? 'pv-map__small pv-map__small--selected' : 'pv-map__small'}
                  onClick={() => onSelect(selected === entry.country ? null : entry.country)}
                  onKeyDown={(event) => {
                    if (!activates(event)) return;
                    event.preventDefault();
                    onSelect(selected === entry.country ? null : entry.country);
                  }}
                >
                  {entry.country} {entry.count.toLocaleString()}
                </span>
              </span>
            ))}
          </p>
        )}
      </div>
    </div>
  );
}

export default PvCountryMap;
