// Small decorative drawings for the picker's cards, in the card's accent colour.
import type { KindId, TaskId } from './picker-model';

const stroke = { stroke: 'currentColor', strokeWidth: 1.5 } as const;

function Records() {
  return (
    <>
      {[0, 1, 2].map((i) => (
        <g key={i} transform={`translate(${40 + i * 8} ${22 + i * 10})`}>
          <rect width="120" height="58" rx="6" fill="#fff" {...stroke} opacity={0.5 + i * 0.25} />
          <rect x="12" y="14" width="70" height="5" rx="2" fill="currentColor" opacity="0.35" />
          <rect x="12" y="26" width="90" height="4" rx="2" fill="currentColor" opacity="0.2" />
        </g>
      ))}
      <rect x="180" y="36" width="56" height="18" rx="9" fill="#2f9e44" opacity="0.85" />
      <text x="208" y="49" textAnchor="middle" fontSize="10" fill="#fff">
        include
      </text>
      <rect x="180" y="62" width="56" height="18" rx="9" fill="#e03131" opacity="0.85" />
      <text x="208" y="75" textAnchor="middle" fontSize="10" fill="#fff">
        exclude
      </text>
    </>
  );
}

function Pages() {
  return (
    <>
      <g transform="rotate(-8 110 60) translate(70 14)">
        <rect width="72" height="92" rx="4" fill="#fff" {...stroke} opacity="0.6" />
      </g>
      <g transform="rotate(6 150 60) translate(120 12)">
        <rect width="72" height="92" rx="4" fill="#fff" {...stroke} />
        {[14, 24, 34, 44, 54, 64].map((y) => (
          <rect key={y} x="10" y={y} width={y === 34 ? 40 : 52} height="4" rx="2" fill="currentColor" opacity="0.3" />
        ))}
      </g>
    </>
  );
}

function Table() {
  return (
    <>
      {[0, 1, 2].map((r) =>
        [0, 1, 2].map((c) => (
          <rect
            key={`${r}${c}`}
            x={60 + c * 44}
            y={22 + r * 26}
            width="40"
            height="22"
            rx="3"
            fill={r === 1 && c === 2 ? 'currentColor' : '#fff'}
            opacity={r === 1 && c === 2 ? 0.5 : 1}
            {...stroke}
          />
        )),
      )}
      <path d="M196 30h44a6 6 0 0 1 6 6v18a6 6 0 0 1-6 6h-30l-8 8v-8h-6a6 6 0 0 1-6-6V36a6 6 0 0 1 6-6z" fill="#fff" {...stroke} />
      <text x="218" y="50" textAnchor="middle" fontSize="14" fill="currentColor">
        “
      </text>
    </>
  );
}

function Week() {
  return (
    <>
      {Array.from({ length: 7 }, (_, i) => (
        <rect key={i} x={36 + i * 32} y="40" width="26" height="40" rx="4" fill={i === 4 ? 'currentColor' : '#fff'} opacity={i === 4 ? 0.55 : 1} {...stroke} />
      ))}
    </>
  );
}

function CaseCard() {
  return (
    <>
      <rect x="70" y="18" width="140" height="84" rx="8" fill="#fff" {...stroke} />
      <circle cx="96" cy="46" r="12" fill="currentColor" opacity="0.3" />
      <rect x="116" y="38" width="70" height="5" rx="2" fill="currentColor" opacity="0.4" />
      <rect x="116" y="50" width="50" height="4" rx="2" fill="currentColor" opacity="0.25" />
      <rect x="86" y="74" width="60" height="14" rx="7" fill="currentColor" opacity="0.5" />
    </>
  );
}

const ART: Record<TaskId | KindId, () => React.JSX.Element> = {
  abstract: Records,
  full_text: Pages,
  extraction: Table,
  pv: CaseCard,
  monitor: Week,
  review: Records,
  safety: CaseCard,
};

export function CardArt({ id, className }: { id: TaskId | KindId; className: string }) {
  const Drawing = ART[id];
  return (
    <div className={className} aria-hidden>
      <svg viewBox="0 0 280 120" width="100%" height="100%" preserveAspectRatio="xMidYMid meet">
        <Drawing />
      </svg>
    </div>
  );
}
