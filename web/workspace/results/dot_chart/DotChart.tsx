// Counts drawn as dots on one canvas, in heaps or in bars, with labels placed over it. The
// animator paints; this component only measures, lays out and watches size, view and theme.
import { Tooltip } from '@mantine/core';
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';

import { prefersReducedMotion } from '../../../shell/kit/theme/motion';
import { DotChartAnimator } from './animator';
import { barsLayout, clustersLayout, countLine, countWidth, dotsOf, pitchFor, radiusFor, type ChartGroup } from './geometry';
import './dot-chart.css';

export type ChartMode = 'clusters' | 'bars';

export interface DotChartProps {
  groups: readonly ChartGroup[];
  unit: number;
  total: number;
  mode: ChartMode;
  onSelect?: (key: string) => void;
  activeKey?: string | null;
}

const VISIBLE_SHARE = 0.2;

export function DotChart({ groups, unit, total, mode, onSelect, activeKey = null }: DotChartProps) {
  const box = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const animator = useRef<DotChartAnimator | null>(null);
  const lastMode = useRef(mode);
  const [width, setWidth] = useState(0);
  const [settled, setSettled] = useState(false);

  const dots = useMemo(() => groups.map((g) => dotsOf(g.count, unit)), [groups, unit]);
  const cw = useMemo(() => countWidth(groups, total), [groups, total]);
  const layouts = useMemo(() => {
    if (width <= 0) return null;
    const pitch = pitchFor(width, Math.max(0, ...dots));
    return { pitch, clusters: clustersLayout(width, dots, pitch), bars: barsLayout(width, dots, pitch, cw) };
  }, [width, dots, cw]);
  const layout = layouts ? layouts[mode] : null;
  const colors = useMemo(() => groups.flatMap((g, i) => Array.from({ length: dots[i]! }, () => g.color)), [groups, dots]);

  // Size, visibility and colour-scheme watchers live as long as the chart.
  useEffect(() => {
    const el = box.current;
    const cv = canvas.current;
    if (!el || !cv) return;
    const anim = new DotChartAnimator(cv, prefersReducedMotion(), () => setSettled(true));
    animator.current = anim;
    setWidth(el.clientWidth);
    const resize = typeof ResizeObserver === 'function' ? new ResizeObserver(() => setWidth(el.clientWidth)) : null;
    resize?.observe(el);
    const view =
      typeof IntersectionObserver === 'function'
        ? new IntersectionObserver(
            (entries) => {
              if (entries.some((e) => e.isIntersecting && e.intersectionRatio >= VISIBLE_SHARE)) {
                anim.start();
                view?.disconnect();
              }
            },
            { threshold: [0, VISIBLE_SHARE, 0.5, 1] },
          )
        : null;
    if (view) view.observe(el);
    else anim.start();
    const scheme = typeof MutationObserver === 'function' ? new MutationObserver(() => anim.readColors()) : null;
    scheme?.observe(document.documentElement, { attributes: true, attributeFilter: ['data-mantine-color-scheme'] });
    return () => {
      anim.stop();
      resize?.disconnect();
      view?.disconnect();
      scheme?.disconnect();
      animator.current = null;
    };
  }, []);

  useLayoutEffect(() => {
    const anim = animator.current;
    if (!anim || !layouts || !layout) return;
    const styleChanged = lastMode.current !== mode;
    lastMode.current = mode;
    anim.setLayout({
      colors,
      positions: layout.dots,
      radius: radiusFor(layouts.pitch),
      width,
      height: Math.max(layouts.clusters.height, layouts.bars.height),
      styleChanged,
    });
  }, [layouts, layout, colors, width, mode]);

  const canvasHeight = layouts ? Math.max(layouts.clusters.height, layouts.bars.height) : 0;
  const style = {
    height: layout ? layout.height : undefined,
    '--bar-label-w': layout ? `${layout.labelW}px` : undefined,
    '--bar-count-w': layout && layout.countW > 0 ? `${layout.countW}px` : 'auto',
  } as CSSProperties;

  return (
    <div
      ref={box}
      className={['dot-chart', mode === 'clusters' ? 'is-clusters' : 'is-bars', settled ? 'is-settled' : ''].filter(Boolean).join(' ')}
      style={style}
      data-dots={colors.length}
    >
      <canvas ref={canvas} aria-hidden="true" className="dot-chart__canvas" style={{ width: width || '100%', height: canvasHeight }} />
      {layout
        ? groups.map((group, i) => {
            const place = layout.labels[i]!;
            const pickable = onSelect !== undefined && group.count > 0;
            const content = (
              <>
                <Tooltip label={group.hint ? `${group.label}: ${group.hint}` : group.label} maw={420} multiline openDelay={150} withinPortal>
                  <span className="dot-chart__name">
                    <span className="dot-chart__swatch" style={{ background: `var(${group.color})` }} aria-hidden="true" />
                    <span className="dot-chart__text">{group.label}</span>
                  </span>
                </Tooltip>
                <span className="dot-chart__count">
                  <strong>{group.count.toLocaleString('en-US')}</strong>
                  {countLine(group, total).slice(group.count.toLocaleString('en-US').length)}
                </span>
              </>
            );
            const placed: CSSProperties = { left: place.x, top: place.y, width: place.w, height: place.h };
            return pickable ? (
              <button
                key={group.key}
                type="button"
                className={activeKey === group.key ? 'dot-chart__label is-active' : 'dot-chart__label'}
                style={placed}
                aria-pressed={activeKey === group.key}
                data-group={group.key}
                onClick={() => onSelect(group.key)}
              >
                {content}
              </button>
            ) : (
              <div key={group.key} className="dot-chart__label" style={placed} data-group={group.key}>
                {content}
              </div>
            );
          })
        : null}
    </div>
  );
}
