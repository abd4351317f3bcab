// Writes scheme_goldens.json: the colour roles of the light (tonal spot) and
// dark (vibrant) schemes for a set of seeds, the HCT of each seed, and a grid
// of HCT solver results. Run once with `npm install && node make_goldens.mjs`;
// the output is committed and the C++ tests compare against it.
import {readFileSync, writeFileSync} from 'node:fs';
import {
  Hct, MaterialDynamicColors as M, SchemeTonalSpot, SchemeVibrant,
} from '@material/material-color-utilities';

const pkg = JSON.parse(readFileSync(
    new URL('./node_modules/@material/material-color-utilities/package.json',
            import.meta.url)));

const hex = (argb) => '#' + (argb >>> 0).toString(16).toUpperCase().padStart(8, '0');

// Our role name -> the library's dynamic colour.
const roles = {
  primary: M.primary, onPrimary: M.onPrimary,
  primaryContainer: M.primaryContainer, onPrimaryContainer: M.onPrimaryContainer,
  inversePrimary: M.inversePrimary,
  secondary: M.secondary, onSecondary: M.onSecondary,
  secondaryContainer: M.secondaryContainer, onSecondaryContainer: M.onSecondaryContainer,
  tertiary: M.tertiary, onTertiary: M.onTertiary,
  tertiaryContainer: M.tertiaryContainer, onTertiaryContainer: M.onTertiaryContainer,
  error: M.error, onError: M.onError,
  errorContainer: M.errorContainer, onErrorContainer: M.onErrorContainer,
  background: M.background, onBackground: M.onBackground,
  surface: M.surface, onSurface: M.onSurface,
  surfaceVariant: M.surfaceVariant, onSurfaceVariant: M.onSurfaceVariant,
  surfaceDim: M.surfaceDim, surfaceBright: M.surfaceBright,
  surfaceContainerLowest: M.surfaceContainerLowest, surfaceContainerLow: M.surfaceContainerLow,
  surfaceContainer: M.surfaceContainer, surfaceContainerHigh: M.surfaceContainerHigh,
  surfaceContainerHighest: M.surfaceContainerHighest,
  inverseSurface: M.inverseSurface, onInverseSurface: M.inverseOnSurface,
  outline: M.outline, outlineVariant: M.outlineVariant,
  shadow: M.shadow, scrim: M.scrim, surfaceTint: M.surfaceTint,
};

// The twelve presets, then seeds that reach the edges: pure primaries, greys,
// black and white, a yellow, and one with a non-opaque alpha.
const seeds = [
  ['Cinza', 0xFF607D8B], ['Azul Céu', 0xFF0288D1], ['Azul', 0xFF1565C0],
  ['Anil', 0xFF283593], ['Roxo', 0xFF6A1B9A], ['Rosa', 0xFFAD1457],
  ['Vermelho', 0xFFC62828], ['Laranja', 0xFFE65100], ['Âmbar', 0xFFFF8F00],
  ['Verde', 0xFF2E7D32], ['Ciano', 0xFF00838F], ['Marrom', 0xFF4E342E],
  ['red', 0xFFFF0000], ['green', 0xFF00FF00], ['blue', 0xFF0000FF],
  ['yellow', 0xFFFFEB3B], ['lime', 0xFFCDDC39], ['magenta', 0xFFFF00FF],
  ['black', 0xFF000000], ['white', 0xFFFFFFFF], ['grey', 0xFF808080],
  ['dark teal', 0xFF003333], ['pale pink', 0xFFFFE4E1], ['translucent', 0x40123456],
];

const schemeRoles = (scheme) =>
    Object.fromEntries(Object.entries(roles).map(([n, c]) => [n, hex(c.getArgb(scheme))]));

const schemes = seeds.map(([name, argb]) => {
  const hct = Hct.fromInt(argb);
  return {
    name,
    seed: hex(argb),
    hct: [hct.hue, hct.chroma, hct.tone],
    light: schemeRoles(new SchemeTonalSpot(hct, false, 0)),
    dark: schemeRoles(new SchemeVibrant(hct, true, 0)),
  };
});

// Solver: hue every 15 degrees, chroma from grey to out of gamut, tones end to end.
const solver = [];
for (let h = 0; h < 360; h += 15) {
  for (const c of [0, 8, 16, 36, 60, 200]) {
    for (const t of [0, 2.5, 10, 25, 40, 49.5, 60, 75, 90, 97.5, 100]) {
      solver.push([h, c, t, hex(Hct.from(h, c, t).toInt())]);
    }
  }
}

const out = {
  source: `${pkg.name} ${pkg.version}`,
  contrastLevel: 0,
  light: 'SchemeTonalSpot',
  dark: 'SchemeVibrant',
  schemes,
  solver,
};
writeFileSync(new URL('./scheme_goldens.json', import.meta.url),
              JSON.stringify(out, null, 1) + '\n');
console.log(`wrote ${schemes.length} seeds, ${solver.length} solver points`);
