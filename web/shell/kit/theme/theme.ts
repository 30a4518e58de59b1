import { createTheme, type MantineColorsTuple } from '@mantine/core';

const cobalt: MantineColorsTuple = ['#eef1fd', '#d9dffb', '#b0bdf5', '#8699ef', '#5f78e8', '#3f5ce2', '#2340d8', '#1a33b6', '#142a94', '#0f2073'];
const sky: MantineColorsTuple = ['#e2f6fe', '#cbe9fb', '#9bd2f4', '#67bbee', '#41a8e9', '#2b9ee7', '#1c98e7', '#0a83cd', '#0074b8', '#0064a2'];
const dark: MantineColorsTuple = ['#e8ecf4', '#c4ccda', '#9aa5ba', '#6b788f', '#3a4761', '#2b3750', '#1e283e', '#161e30', '#10172a', '#0a1020'];

export const FONT_STACK = '"Inter Variable", Inter, "IBM Plex Sans", system-ui, Avenir, Helvetica, Arial, sans-serif';

const pill = { defaultProps: { radius: 'xl' } };
const inputs = [
  'TextInput',
  'PasswordInput',
  'Select',
  'MultiSelect',
  'TagsInput',
  'NumberInput',
  'Autocomplete',
  'DateInput',
  'DatePickerInput',
  'DateTimePicker',
  'MonthPickerInput',
];

export const theme = createTheme({
  primaryColor: 'brand',
  primaryShade: { light: 7, dark: 5 },
  colors: { brand: cobalt, blue: cobalt, sky, dark },
  black: '#1e2238',
  fontFamily: FONT_STACK,
  headings: { fontFamily: FONT_STACK, fontWeight: '700' },
  defaultRadius: 'md',
  cursorType: 'pointer',
  components: {
    Button: pill,
    Badge: pill,
    Pagination: pill,
    SegmentedControl: { defaultProps: { radius: 'xl', withItemsBorders: false } },
    ...Object.fromEntries(inputs.map((name) => [name, pill])),
    Textarea: { defaultProps: { radius: 'md' } },
    Card: { defaultProps: { radius: 18, withBorder: true } },
    Paper: { defaultProps: { radius: 18 } },
    Modal: { defaultProps: { radius: 14 } },
  },
});
