import { colorsTuple, createTheme } from '@mantine/core';

/** The product's brand blue; desktop window tests look for it in screenshots. */
export const BRAND_COLOR = '#1b4d8f';

export const theme = createTheme({
  colors: {
    brand: colorsTuple(BRAND_COLOR),
  },
});
