import { LineIcon } from '../../../shell/kit/components/LineIcon';

export const ShareIcon = ({ size = 18 }: { size?: number }) => (
  <LineIcon size={size} d={['M8.6 13.5l6.8 4', 'M15.4 6.5l-6.8 4']}>
    <circle cx="18" cy="5" r="3" />
    <circle cx="6" cy="12" r="3" />
    <circle cx="18" cy="19" r="3" />
  </LineIcon>
);

export const LinkIcon = ({ size = 16 }: { size?: number }) => (
  <LineIcon size={size} d={['M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1', 'M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1']} />
);

export const CrossIcon = ({ size = 16 }: { size?: number }) => <LineIcon size={size} d={['M6 6l12 12', 'M18 6L6 18']} />;
