// Line icons of the console, in the same outline style as the rest of the app.
import { LineIcon } from '../../shell/kit/components/LineIcon';

export const ShieldIcon = ({ size = 26 }: { size?: number }) => <LineIcon size={size} d="M12 22s8-4 8-10V5l-8-3-8 3v7c0 6 8 10 8 10z" />;
export const SearchIcon = () => (
  <LineIcon size={16} d={['M21 21l-4.35-4.35']}>
    <circle cx="11" cy="11" r="7" />
  </LineIcon>
);
export const TrashIcon = () => <LineIcon size={16} d={['M3 6h18', 'M8 6V4h8v2', 'M19 6l-1 14H6L5 6', 'M10 11v6', 'M14 11v6']} />;
export const RestoreIcon = () => <LineIcon size={16} d={['M1 4v6h6', 'M3.51 15a9 9 0 1 0 2.13-9.36L1 10']} />;
export const CancelIcon = () => (
  <LineIcon size={16} d={['M4.93 4.93l14.14 14.14']}>
    <circle cx="12" cy="12" r="10" />
  </LineIcon>
);
export const UploadIcon = () => <LineIcon size={22} d={['M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4', 'M17 8l-5-5-5 5', 'M12 3v12']} />;
export const MoreIcon = () => (
  <LineIcon size={18}>
    <circle cx="12" cy="5" r="1" />
    <circle cx="12" cy="12" r="1" />
    <circle cx="12" cy="19" r="1" />
  </LineIcon>
);
export const AlertIcon = () => <LineIcon size={18} d={['M10.29 3.86L1.82 18a2 2 0 0 0 1.71 3h16.94a2 2 0 0 0 1.71-3L13.71 3.86a2 2 0 0 0-3.42 0z', 'M12 9v4', 'M12 17h.01']} />;
export const InfoIcon = () => (
  <LineIcon size={18} d={['M12 16v-4', 'M12 8h.01']}>
    <circle cx="12" cy="12" r="10" />
  </LineIcon>
);
