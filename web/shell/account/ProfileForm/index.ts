export { ProfileForm, type ProfileFields, type ProfileFormProps } from './ProfileForm';
