// Line icons of the run log and the full-text exports, drawn in the app's icon style.
import { LineIcon } from '../../../shell/kit/components/LineIcon';

export const TrashIcon = ({ size = 15 }: { size?: number }) => <LineIcon size={size} d={['M4 7h16', 'M10 11v6', 'M14 11v6', 'M6 7l1 13h10l1-13', 'M9 7V4h6v3']} />;
export const PencilIcon = ({ size = 15 }: { size?: number }) => <LineIcon size={size} d={['M4 20h4L19 9l-4-4L4 16z', 'M13 7l4 4']} />;
export const PinIcon = ({ size = 14 }: { size?: number }) => <LineIcon size={size} d={['M12 17v5', 'M8 3h8l-1 6 3 4H6l3-4z']} />;
export const ChatIcon = ({ size = 12 }: { size?: number }) => <LineIcon size={size} d={['M4 5h16v11H9l-5 4z']} />;
export const CloseIcon = ({ size = 14 }: { size?: number }) => <LineIcon size={size} d={['M6 6l12 12', 'M18 6L6 18']} />;
export const ChevronDown = ({ size = 16 }: { size?: number }) => <LineIcon size={size} d={['M6 9l6 6 6-6']} />;
