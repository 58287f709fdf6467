// Theme preference: stored choice, document mark and window background.

export type ThemePref = 'light' | 'dark' | 'system';
export const THEME_KEY = 'vantrel_theme_pref';

export function readThemePref(stored: string | null): ThemePref {
  return stored === 'dark' || stored === 'system' || stored === 'light' ? stored : 'light';
}

export function isDark(pref: ThemePref, systemDark: boolean): boolean {
  return pref === 'dark' || (pref === 'system' && systemDark);
}

export function backgroundColour(dark: boolean): [number, number, number] {
  return dark ? [15, 23, 42] : [248, 250, 252];
}
