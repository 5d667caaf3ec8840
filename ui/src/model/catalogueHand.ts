// The five profiles written by hand from the makers' notices.
import type { Control, ModeChannel, Profile, ValueRange, WheelSlot } from './profileTypes';
import { percentFader, rawFader, spinRanges, to16, toggleControl } from './profileBuilders';

const ch = (list: string): ModeChannel[] =>
  list.split(' ').map((k) => (k.endsWith('~') ? { attr: k.slice(0, -1), fine: true } : { attr: k }));
const r = (label: string, from: number, to: number = from): ValueRange => ({ label, from, to });
const modes = (attr: string, label: string, ranges: ValueRange[]): Control => ({ type: 'modes', attr, label, modes: ranges });
const cols = (pairs: string): { attr: string; label: string }[] =>
  pairs.split(',').map((p) => {
    const [attr, label] = p.trim().split('=');
    return { attr, label };
  });

const position = (pan: number, tilt: number): Control[] => [
  { type: 'fader', attr: 'pan', label: 'Pan', display: 'degrees', degrees: pan },
  { type: 'fader', attr: 'tilt', label: 'Tilt', display: 'degrees', degrees: tilt },
  { type: 'fader', attr: 'ptSpeed', label: 'Vitesse pan/tilt', display: 'percent', ends: ['rapide', 'lent'] },
];

const beamColorSlots: WheelSlot[] = [
  ['Blanc', 2, '#FFFFFF'], ['Rouge', 12, '#FF0000'], ['Vert', 22, '#00FF00'], ['Bleu ciel', 32, '#007FFF'],
  ['Jaune', 42, '#FFFF00'], ['Rose', 52, '#FF0080'], ['Vert citron', 62, '#DCFF64'], ['Lavande foncée', 72, '#A064E6'],
  ['Bleu', 82, '#0000FF'], ['Ambre', 92, '#FF7F00'], ['Menthe', 102, '#51FF6E'], ['Lavande', 112, '#C8B4E6'],
  ['Magenta', 122, '#FF00FF'], ['Orange', 132, '#FF3F00'], ['Vert clair', 142, '#DCFE92'],
].map(([label, value, hex]) => ({ label: label as string, value: value as number, hex: hex as string }));

const beamGoboSlots: WheelSlot[] = [
  { label: 'Ouvert', value: 2 },
  ...Array.from({ length: 13 }, (_, i) => {
    const n = i + 1;
    return { label: `Gobo ${n}`, value: 2 + 5 * n, shake: [186 + 5 * n, 190 + 5 * n] as [number, number] };
  }),
];

const shehdsBeam: Profile = {
  id: 'shehds-beam-350-17r',
  short: 'Beam 350W',
  maker: 'SHEHDS',
  model: 'Beam 350W 17R',
  kind: 'beam',
  source:
    "Notice SHEHDS « 350W Beam Light », table DMX 16 canaux ; couleurs de la roue d'après la fixture « 350W Beam Light » de la bibliothèque Daslight",
  defaultMode: '16',
  panDeg: 540,
  tiltDeg: 270,
  intensity: ['dimmer'],
  modes: [{ id: '16', name: '16 canaux', channels: ch('pan tilt pan~ tilt~ ptSpeed frost strobe dimmer color gobo prism1 prism2 prismRot rainbow focus control') }],
  defaults: {
    pan: 32768, tilt: 32768, ptSpeed: 0, frost: 0, strobe: to16(255), dimmer: 0, color: to16(2), gobo: to16(2),
    prism1: 0, prism2: 0, prismRot: 0, rainbow: 0, focus: to16(128), control: 0,
  },
  controls: [
    {
      tab: 'intensity',
      controls: [
        percentFader('dimmer', 'Gradateur'),
        modes('strobe', 'Obturateur', [r('Ouvert', 255), r('Fermé', 1), r('Strobe', 4, 103), r('Impulsions', 108, 207), r('Aléatoire', 213, 251)]),
      ],
    },
    {
      tab: 'color',
      controls: [
        { type: 'wheel', attr: 'color', label: 'Roue de couleurs', half: 5, spins: [r('Rotation ↻', 150, 202), r('Rotation ↺', 203, 255)], slots: beamColorSlots },
        toggleControl('rainbow', 'Arc-en-ciel'),
      ],
    },
    { tab: 'gobo', controls: [{ type: 'wheel', attr: 'gobo', label: 'Gobos', slots: beamGoboSlots, spins: spinRanges([70, 125], 128, [131, 190]) }] },
    {
      tab: 'beam',
      controls: [
        toggleControl('prism1', 'Prisme 1'),
        toggleControl('prism2', 'Prisme 2'),
        modes('prismRot', 'Rotation prisme', [r('Angle', 0, 127), r('Rotation ↻', 128, 187), r('Arrêt', 191), r('Rotation ↺', 196, 255)]),
        toggleControl('frost', 'Frost'),
        percentFader('focus', 'Focus'),
      ],
    },
    { tab: 'position', controls: position(540, 270) },
    {
      tab: 'lamp',
      controls: [
        { type: 'action', attr: 'control', label: 'Allumer la lampe', value: to16(202), ms: 7000, tone: 'gold' },
        {
          type: 'action', attr: 'control', label: 'Éteindre la lampe', value: to16(102), ms: 7000, tone: 'danger',
          confirm: "Éteindre la lampe ? Il faudra attendre environ 20 minutes qu'elle refroidisse avant de pouvoir la rallumer.",
        },
        { type: 'action', attr: 'control', label: 'Recaler pan/tilt', value: to16(212), ms: 7000 },
        { type: 'action', attr: 'control', label: 'Recaler les effets', value: to16(228), ms: 7000 },
        {
          type: 'action', attr: 'control', label: 'Reset complet', value: to16(248), ms: 7000,
          confirm: 'Lancer un reset complet ? Les lyres vont se recaler (mouvement et roues) pendant quelques secondes.',
        },
      ],
    },
  ],
  beam3d: { deg: 2.5, frostDeg: 14, prisms: { prism1: 8, prism2: 4 } },
  columns: cols('dimmer=DIM, strobe=OBT., color=COULEUR, gobo=GOBO, prism1=PRISME, pan=PAN, tilt=TILT, focus=FOCUS'),
};

const pixelBee: Profile = {
  id: 'mini740-pixel-bee',
  short: 'Pixel BEE',
  maker: 'Mini740',
  model: 'Pixel BEE (lyre Bee Eye RGBW)',
  kind: 'wash',
  source: "Logiciel de l'église (profil 23 canaux vérifié sur place) et fixture Sunlite « mini740-pixel-bee »",
  defaultMode: '23',
  panDeg: 540,
  tiltDeg: 270,
  intensity: ['dimmer'],
  modes: [{
    id: '23',
    name: '23 canaux',
    channels: ch('pan pan~ tilt tilt~ ptSpeed zoom zoomRot dimmer strobe red green blue white colorTemp colorMacro fxStatic fxDynamic fxSpeed bgRed bgGreen bgBlue bgWhite control'),
  }],
  defaults: {
    pan: 32768, tilt: 32768, ptSpeed: 0, zoom: 0, zoomRot: 0, dimmer: 0, strobe: 65280, red: 65535, green: 65535, blue: 65535, white: 65535,
    colorTemp: 0, colorMacro: 0, fxStatic: 0, fxDynamic: 0, fxSpeed: 0, bgRed: 0, bgGreen: 0, bgBlue: 0, bgWhite: 0, control: 0,
  },
  controls: [
    {
      tab: 'intensity',
      controls: [
        percentFader('dimmer', 'Gradateur'),
        modes('strobe', 'Obturateur', [
          r('Ouvert', 255), r('Fermé', 1), r('Strobe', 4, 103), r('Impulsions', 108, 207),
          r('Aléatoire lent', 213, 225), r('Aléatoire moyen', 226, 238), r('Aléatoire rapide', 239, 251),
        ]),
      ],
    },
    {
      tab: 'color',
      controls: [
        percentFader('red', 'Rouge'), percentFader('green', 'Vert'), percentFader('blue', 'Bleu'), percentFader('white', 'Blanc'),
        rawFader('colorTemp', 'Température de couleur (0 = sans)'), rawFader('colorMacro', 'Macros couleur (0 = sans)'),
        rawFader('fxStatic', 'Effet fixe (pixels)'), rawFader('fxDynamic', 'Effet animé (pixels)'),
        percentFader('fxSpeed', 'Vitesse des effets'),
        percentFader('bgRed', 'Fond rouge'), percentFader('bgGreen', 'Fond vert'), percentFader('bgBlue', 'Fond bleu'), percentFader('bgWhite', 'Fond blanc'),
      ],
    },
    {
      tab: 'beam',
      controls: [
        { type: 'fader', attr: 'zoom', label: 'Zoom', display: 'percent', ends: ['large', 'serré'] },
        modes('zoomRot', 'Rotation du zoom (multipoint)', [
          r('Simple', 0), r('Angle', 0, 127), r('Multipoint très large', 84), r('Multipoint lent', 195),
          r('Rotation ↺', 128, 190), r('Arrêt', 191), r('Rotation ↻', 193, 255),
        ]),
      ],
    },
    { tab: 'position', controls: position(540, 270) },
    {
      tab: 'lamp',
      controls: [{ type: 'action', attr: 'control', label: 'Reset', value: to16(253), ms: 7000, confirm: 'Lancer un reset ? Les lyres vont se recaler pendant quelques secondes.' }],
    },
  ],
  beam3d: { deg: 30, zoom: [50, 5], multipoint: true },
  columns: cols('dimmer=DIM, strobe=OBT., red=R, green=V, blue=B, white=W, zoom=ZOOM, pan=PAN, tilt=TILT'),
};

const spot30: Profile = {
  id: 'shehds-spot-30w-rgb',
  short: 'Spot 30W RGB',
  maker: 'SHEHDS',
  model: 'Spot LED 30W RGB',
  kind: 'par',
  source: "Fixture Sunlite « Spot led SHEHDS 30W RGB » et logiciel de l'église (7 canaux)",
  defaultMode: '7',
  intensity: ['dimmer'],
  modes: [{ id: '7', name: '7 canaux', channels: ch('dimmer red green blue strobe fn fnSpeed') }],
  defaults: { dimmer: 0, red: 65535, green: 65535, blue: 65535, strobe: 0, fn: 0, fnSpeed: 0 },
  controls: [
    { tab: 'intensity', controls: [percentFader('dimmer', 'Gradateur'), modes('strobe', 'Obturateur', [r('Ouvert', 0), r('Strobe', 2, 255)])] },
    {
      tab: 'color',
      controls: [
        percentFader('red', 'Rouge'), percentFader('green', 'Vert'), percentFader('blue', 'Bleu'),
        modes('fn', 'Fonction', [
          r('Commande DMX', 0), r('Couleur préréglée', 52, 100), r('Auto 1', 101, 150), r('Auto 2', 151, 200), r('Auto 3', 201, 250), r('Changement de couleur', 251, 255),
        ]),
        percentFader('fnSpeed', 'Vitesse / couleur de la fonction'),
      ],
    },
  ],
  beam3d: { deg: 25 },
  columns: cols('dimmer=DIM, strobe=OBT., red=R, green=V, blue=B, fn=FONCTION'),
};

const rgbwaUv: Profile = {
  id: 'projecteur-rgbwa-uv-10',
  short: 'RGBWA + UV',
  maker: 'Générique',
  model: 'Projecteur Dimmer RGBWA + UV',
  kind: 'par',
  source: "Logiciel de l'église : « Projecteur Dimmer RGBWA + UV (10 canaux) », d'après la fixture Sunlite du lieu",
  defaultMode: '10',
  intensity: ['dimmer'],
  modes: [{ id: '10', name: '10 canaux', channels: ch('dimmer red green blue white amber uv shutter fn fnSpeed') }],
  defaults: { dimmer: 0, red: 65535, green: 65535, blue: 65535, white: 65535, amber: 0, uv: 0, shutter: 0, fn: 0, fnSpeed: 0 },
  controls: [
    { tab: 'intensity', controls: [percentFader('dimmer', 'Gradateur'), rawFader('shutter', 'Obturateur (0 = sans strobe)')] },
    {
      tab: 'color',
      controls: [
        percentFader('red', 'Rouge'), percentFader('green', 'Vert'), percentFader('blue', 'Bleu'), percentFader('white', 'Blanc'),
        percentFader('amber', 'Ambre'), percentFader('uv', 'UV'),
        rawFader('fn', 'Mode (0 = commande DMX)'), rawFader('fnSpeed', 'Vitesse / couleur du mode'),
      ],
    },
  ],
  beam3d: { deg: 40 },
  columns: cols('dimmer=DIM, red=R, green=V, blue=B, white=W, amber=A, uv=UV'),
};

const nanoKolor: Profile = {
  id: 'starway-nanokolor',
  short: 'NanoKolor',
  maker: 'Starway',
  model: 'NanoKolor',
  kind: 'par',
  source: 'Fixture Daslight « NanoKolor » (Starway)',
  defaultMode: '9',
  intensity: ['dimmer'],
  modes: [
    { id: '9', name: '9 canaux', channels: ch('dimmer red green blue white colorMacro strobe fn fnSpeed') },
    { id: '6', name: '6 canaux', channels: ch('dimmer red green blue white strobe') },
    { id: '5', name: '5 canaux', channels: ch('dimmer red green blue white') },
    { id: '4', name: '4 canaux (DRVB)', channels: ch('dimmer red green blue') },
  ],
  defaults: { dimmer: 0, red: 65535, green: 65535, blue: 65535, white: 65535, colorMacro: 0, strobe: 0, fn: 0, fnSpeed: 0 },
  controls: [
    { tab: 'intensity', controls: [percentFader('dimmer', 'Gradateur'), modes('strobe', 'Strobe', [r('Sans', 0), r('Strobe 1 → 20 Hz', 11, 255)])] },
    {
      tab: 'color',
      controls: [
        percentFader('red', 'Rouge'), percentFader('green', 'Vert'), percentFader('blue', 'Bleu'), percentFader('white', 'Blanc'),
        modes('colorMacro', 'Macros couleur', [
          r('Sans', 0), r('Rouge → jaune', 31, 50), r('Jaune → vert', 51, 70), r('Vert → cyan', 71, 90), r('Cyan → bleu', 91, 110),
          r('Bleu → magenta', 111, 130), r('Magenta → rouge', 131, 150), r('Rouge → blanc', 151, 170), r('Jaune → bleu', 171, 190),
          r('RVBW à fond', 191, 200), r('3200 K', 203), r('4200 K', 213), r('5600 K', 223), r('6500 K', 233), r('8000 K', 244), r('10000 K', 254),
        ]),
        modes('fn', 'Programmes auto', [
          r('Sans', 0),
          ...Array.from({ length: 9 }, (_, i) => r(`Auto ${i + 1}`, 31 + 10 * (i + 1), 40 + 10 * (i + 1))),
          r('Auto 10', 131, 255),
        ]),
        percentFader('fnSpeed', 'Vitesse des programmes'),
      ],
    },
  ],
  beam3d: { deg: 25 },
  columns: cols('dimmer=DIM, red=R, green=V, blue=B, white=W, strobe=STROBE'),
};

export const handWrittenProfiles: Profile[] = [shehdsBeam, pixelBee, spot30, rgbwaUv, nanoKolor];
