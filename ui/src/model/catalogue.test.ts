import { describe, expect, it } from 'vitest';
import { builtinProfileList, findControl, formatValue, getProfile, isBuiltinProfile, modeChannelCount, to16 } from './profiles';
import type { Profile } from './profileTypes';

// The catalogue list: id, maker, model, kind, modes "id:channels[/parts]", default, width, beam, pan/tilt, note modes.
const table = `
gigbar-varied-ms-es6-gig-bar-move-combined-effect-light|_varied|MS-ES6 Gig Bar Move Combined Effect Light|bar|1:3 2:16 3:61|1|-|-|-|A
gigbar-chauvet-gig-bar-derby|Chauvet|Gig Bar-Derby|effect|1:3|1|0.22|12,10|-|-
gigbar-chauvet-gig-bar-laser|Chauvet|Gig Bar-Laser|wash|1:3|1|0.3|25|-|-
gigbar-chauvet-gig-bar-strobe|Chauvet|Gig Bar-Strobe|strobe|1:4|1|0.3|60|-|-
gigbar-chauvet-giga-bar-par|Chauvet|Giga Bar-Par|bar|1:5|1|0.35|30|-|-
gigbar-chauvet-gigbar|Chauvet|GigBAR|effect|1:20/6 2:9/4 3:3|1|0.23|12,6|-|9,3
gigbar-chauvet-gigbar2|Chauvet|GigBar 2|par|1:23/6 2:11/4 3:3|1|1.19|25|-|3
gigbar-chauvet-gigbar-bridge-ils|Chauvet|GigBAR Bridge ILS|spot|1:3 2:16/2 46:46/6|1|0.3|16|360/220|3
gigbar-chauvet-gigbar-flex|Chauvet|GigBar Flex|par|1:20/5 2:8/3 3:3|1|0.3|25|-|8,3
gigbar-chauvet-gigbar-irc|Chauvet|GigBAR IRC|par|1:20/6 2:9/4 3:3|1|0.7|25|-|9,3
gigbar-chauvet-gigbar-irc-green-laser-only|Chauvet|GigBAR IRC Green Laser Only|laser|1:19/6 2:8/4 3:3|1|0.7|0.5,14|-|8,3
gigbar-chauvet-gigbar-lt|Chauvet|GigBar LT|effect|1:17/5 2:6 3:3|1|0.35|12,6|-|6,3
gigbar-chauvet-gigbar-move|Chauvet|GigBar Move|effect|1:35/8 2:17/5 3:3|1|0.35|19,6|540/180|17,3
gigbar-chauvet-gigbar-move-ils-eu-rev13|Chauvet|GigBAR Move + ILS EU Rev 13|spot|1:52/8 2:30/5 3:3|1|0.7|16|540/180|3
gigbar-chauvet-gigbar-move-ils-eu-rev3|Chauvet|GigBAR Move + ILS EU Rev 3|spot|1:52/8 2:30/5 3:3|1|0.7|16|540/180|3
gigbar-chauvet-gigbar-move-ils-us-rev3|Chauvet|GigBAR Move + ILS US Rev 3|spot|1:50/8 2:28/5 3:3|1|0.7|16|540/180|3
gigbar-chauvet-gigbar-move-ils-us-rev9|Chauvet|GigBAR Move + ILS US Rev 9|spot|1:51/8 2:29/5 3:3|1|0.7|16|540/180|3
gigbar-chauvet-gigbar-move-ils|Chauvet|GigBAR Move ILS|spot|1:46/8 2:27/5 3:3|1|0.7|16|540/180|3
gigbar-equinox-gigabar|Equinox|Gigabar|par|1:3 2:4/4 3:5 4:6/2 5:7 6:8 7:12/4 8:17|3|0.29|25|-|3,4,5,6,8,12,17
gigbar-equinox-gigabar-mkii-cob-system|Equinox|Gigabar MKII COB System|par|1:1 2:3 3:7 4:12/4 16:16/5|1|0.3|25|-|1,3,12
gigbar-varytec-giga-bar2|Varytec|Giga Bar 2|bar|1:3 2:5 3:8/3 4:14/5 5:24/8 6:26/9|3|0.97|30|-|-
gigbar-varytec-giga-bar240-led-rgb|Varytec|Giga Bar 240 LED RGB|bar|1:2 2:3 3:5 4:24/8|2|0.7|30|-|2,3,24
gigbar-varytec-giga-bar4-mk2|Varytec|Giga Bar 4 MK2|bar|1:4 2:8 3:12/3 4:20/5 5:32/8 6:36/9|4|0.69|30|-|4,32
gigbar-varytec-giga-bar5-led-rgbw10x45-degrees|Varytec|Giga Bar 5 LED RGBW 10x45 Degrees|bar|1:3 2:4 3:5 4:8 5:10 6:48/12 7:51/13|3|0.7|45|-|4,5,8,10,48,51
gigbar-varytec-giga-bar-frost-pix8-rgb|Varytec|Giga Bar Frost Pix 8 RGB|bar|1:2 2:3 3:5 4:24/8|2|0.7|30|-|2,3,24
gigbar-varytec-giga-bar-hex3|Varytec|Giga Bar HEX 3|bar|1:3 2:4 3:6 4:9 11:11|3|0.7|25|-|3,4,6
gigbar-varytec-giga-bar-hex3-bat|Varytec|Giga Bar HEX 3 BAT|bar|1:3 2:4 3:6 4:9 11:11|3|0.7|25|-|3,4,6
gigbar-varytec-giga-bar-ii|Varytec|Giga Bar II|bar|1:3 2:5 3:8/3 4:14/5 5:24/8 6:26/9|3|0.29|30|-|-
gigbar-varytec-giga-bar-led240-rgb30|Varytec|Giga Bar LED 240 RGB 30|bar|1:2 2:3 3:5 24:24/8|2|0.3|30|-|2,3,24
gigbar-varytec-giga-bar-pix8-rgb|Varytec|Giga Bar Pix 8 RGB|bar|1:2 2:3 3:5 4:24/8|2|0.7|30|-|2,3,24
gigbar-varytec-giga-bar-pix8-uv|Varytec|Giga Bar Pix 8 UV|bar|1:2 2:8/8 10:10/9|2|0.7|30|-|-
gigbar-varytec-gigabar3|Varytec|GIGABAR 3|par|1:3 2:5 3:8/3 4:14/5 5:24/8 6:26/9|3|0.69|25|-|3,24
gigbar-varytec-gigabar8-uv|Varytec|Gigabar 8 UV|wash|1:2 2:8/8 10:10/9|2|0.3|25|-|-
gigbar-varytec-led-accu-gigabar-rgb-w8x8w4in1|Varytec|LED Accu Gigabar RGB+W 8x8W (4in1)|par|1:4 2:8 3:12/3 4:20/5 5:32/8 36:36/9|4|0.3|15|-|4,32
`.trim().split('\n').map((l) => l.split('|'));

const handIds = ['shehds-beam-350-17r', 'mini740-pixel-bee', 'shehds-spot-30w-rgb', 'projecteur-rgbwa-uv-10', 'starway-nanokolor'];
const modeName = (n: number) => (n === 1 ? '1 canal' : `${n} canaux`);
const allProfiles = (): Profile[] => {
  const out: Profile[] = [...builtinProfileList];
  for (const p of builtinProfileList) for (const m of p.modes) for (const part of m.parts ?? []) out.push(part.profile);
  return out;
};
const hasIntensity = (p: Profile, channels: { attr: string }[]) => channels.some((c) => p.intensity.includes(c.attr));

describe('built-in catalogue', () => {
  it('lists the 39 profiles in order', () => {
    expect(builtinProfileList.map((p) => p.id)).toEqual([...handIds, ...table.map((r) => r[0])]);
  });

  it('holds 374 part profiles and no duplicate id', () => {
    const all = allProfiles();
    expect(all.length - builtinProfileList.length).toBe(374);
    expect(new Set(all.map((p) => p.id)).size).toBe(all.length);
    for (const p of all) expect(getProfile(p.id)).toBe(p);
  });

  it.each(table)('%s keeps its bound identity, modes, size, beam and note', (id, maker, model, kind, modes, def, width, beam, pt, note) => {
    const p = getProfile(id)!;
    expect([p.maker, p.model, p.kind, p.defaultMode]).toEqual([maker, model, kind, def]);
    const got = p.modes.map((m) => `${m.id}:${m.channels.length}${m.parts ? `/${m.parts.length}` : ''}`).join(' ');
    expect(got).toBe(modes);
    for (const m of p.modes) expect(m.name).toBe(modeName(m.channels.length));
    expect(p.modes.some((m) => m.id === p.defaultMode)).toBe(true);
    if (width === '-') expect(p.size).toBeUndefined();
    else expect(p.size![0]).toBe(Number(width));
    if (beam === '-') expect(p.beam3d).toBeUndefined();
    else {
      const [deg, rays] = beam.split(',').map(Number);
      expect(p.beam3d!.deg).toBe(deg);
      expect(p.beam3d!.rays).toBe(rays);
    }
    if (pt === '-') expect([p.panDeg, p.tiltDeg]).toEqual([undefined, undefined]);
    else expect(`${p.panDeg}/${p.tiltDeg}`).toBe(pt);
    if (note === 'A') {
      expect(p.note).toBe('Appareil « plusieurs en un » converti automatiquement : chaque canal est réglable dans le programmeur.');
      expect(p.short).toBe('MS-ES6 Gig Bar Mov');
      expect(p.lib).toBeUndefined();
    } else {
      expect(p.short).toBeUndefined();
      expect(p.lib).toBe('Sunlite (2025)');
      expect(p.source).toBe(`Bibliothèque Sunlite (2025) : ${maker}/${model}.ssl2`);
    }
    // The note names exactly the modes without an intensity channel.
    const dark = p.modes.filter((m) => !hasIntensity(p, m.channels)).map((m) => m.name);
    if (note === '-' || note === 'A') {
      if (p.intensity.length > 0) expect(dark).toEqual([]);
      if (note === '-') expect(p.note).toBeUndefined();
    } else {
      const names = note.split(',').map((n) => modeName(Number(n)));
      expect(dark).toEqual(names);
      expect(p.note).toBe(`${names.length === 1 ? 'Mode' : 'Modes'} ${names.join(', ')} sans gradateur : il ne suit pas le grand master.`);
    }
  });

  it('gives every channel of a multi-part mode to exactly one part, in a part profile of the same length', () => {
    for (const p of builtinProfileList) {
      for (const m of p.modes) {
        if (!m.parts) continue;
        expect(m.parts.length).toBeGreaterThan(1);
        expect(new Set(m.parts.map((x) => x.id)).size).toBe(m.parts.length);
        const owners = m.channels.map(() => 0);
        for (const part of m.parts) {
          const pp = part.profile;
          expect(pp.modes.length).toBe(1);
          expect(pp.defaultMode).toBe(String(m.channels.length));
          expect(pp.modes[0].id).toBe(pp.defaultMode);
          expect(pp.modes[0].name).toBe(`${m.channels.length} canaux`);
          const ch = pp.modes[0].channels;
          expect(ch.length).toBe(m.channels.length);
          ch.forEach((c, k) => {
            if (c.attr !== '') {
              owners[k]++;
              expect(!!c.fine).toBe(!!m.channels[k].fine);
            }
          });
          expect(pp.id).toMatch(new RegExp(`^lib-.*~${m.channels.length}~${part.id.replace('+', '\\+')}$`));
          expect(pp.model).toBe(`${p.model} · ${part.name}`);
          expect(pp.source).toBe(`${p.source} (partie « ${part.name} » du mode ${m.channels.length} canaux)`);
          expect(part.at[0]).toBeGreaterThanOrEqual(-0.5);
          expect(part.at[0]).toBeLessThanOrEqual(0.5);
        }
        expect(owners.every((n) => n === 1)).toBe(true);
      }
    }
  });

  it('gives every driven attribute a control or a default, and every default a channel', () => {
    for (const p of allProfiles()) {
      // A multi-part mode is played through its parts, whose profiles carry the controls.
      const keys = new Set(p.modes.filter((m) => !m.parts).flatMap((m) => m.channels.map((c) => c.attr)).filter((a) => a !== ''));
      const controlled = new Set(p.controls.flatMap((t) => t.controls.map((c) => c.attr)));
      for (const k of keys) expect(controlled.has(k) || k in p.defaults, `${p.id} ${k}`).toBe(true);
      for (const k of Object.keys(p.defaults)) expect(keys.has(k), `${p.id} default ${k}`).toBe(true);
      const everyKey = new Set(p.modes.flatMap((m) => m.channels.map((c) => c.attr)));
      for (const k of p.intensity) expect(everyKey.has(k), `${p.id} intensity ${k}`).toBe(true);
      for (const c of p.columns) expect(c.attr === 'color' || controlled.has(c.attr), `${p.id} column ${c.attr}`).toBe(true);
      for (const v of Object.values(p.defaults)) expect(Number.isInteger(v) && v >= 0 && v <= 65535).toBe(true);
    }
  });

  it('writes the GigBAR 20-channel mode as its chart says', () => {
    const m = getProfile('gigbar-chauvet-gigbar')!.modes[0];
    expect(m.channels.map((c) => c.attr).join(' ')).toBe(
      'red green blue xParControl red green blue xParControl2 xDerbyControl strobe fxRot xDerbyControl2 strobe fxRot2 strobe2 strobe3 xLaserPattern xStrobePatterns dimmer fnSpeed',
    );
    expect(m.parts!.map((p) => `${p.id}:${p.name}@${p.at.join(',')}`)).toEqual([
      'par1:Par 1@-0.417,0', 'par2:Par 2@-0.25,0', 'derby1:Derby 1@-0.083,0', 'derby2:Derby 2@0.083,0', 'laser:Laser@0.25,0', 'strobe:Strobe@0.417,0',
    ]);
    const laser = getProfile('lib-chauvet-gigbar~20~laser')!;
    expect(laser.modes[0].channels.map((c) => c.attr).slice(14, 17)).toEqual(['strobe', 'strobe2', 'laserPattern']);
    expect(modeChannelCount(laser, '20')).toBe(20);
    expect([laser.kind, laser.intensity, laser.defaults.strobe, laser.beam3d]).toEqual(['laser', [], to16(19), { deg: 0.5, rays: 14 }]);
    expect(formatValue(laser, 'strobe', to16(19))).toBe('Fermé');
    const par = getProfile('lib-chauvet-gigbar~20~par1')!;
    expect([par.kind, par.intensity, par.defaults.xControl, par.short]).toEqual(['par', ['red', 'green', 'blue'], to16(63), 'GigBAR · Par']);
    expect(findControl(par, 'xControl')).toMatchObject({ type: 'fader', display: 'raw', snap: true, label: 'Commande' });
    const derby = getProfile('lib-chauvet-gigbar~20~derby2')!;
    expect(derby.modes[0].channels.map((c) => c.attr).slice(11, 14)).toEqual(['xControl', 'strobe', 'fxRot']);
    expect(derby.defaults.xControl).toBe(to16(12));
    expect(formatValue(derby, 'fxRot', to16(200))).toBe('Rotate ↺');
    const strobe = getProfile('lib-chauvet-gigbar~20~strobe')!;
    expect([strobe.intensity, formatValue(strobe, 'strobeFx', to16(175))]).toEqual([['dimmer'], 'Programme auto 9']);
  });

  it('writes the GigBar Move 35-channel mode with its heads', () => {
    const m = getProfile('gigbar-chauvet-gigbar-move')!.modes[0];
    expect(m.channels.map((c) => c.attr).slice(19).join(' ')).toBe(
      'xStrobeControl dimmer dimmer2 strobe3 pan tilt dimmer3 strobe4 colorMacro3 gobo pan tilt dimmer4 strobe5 colorMacro4 gobo2',
    );
    expect(m.parts!.map((p) => `${p.id}@${p.at.join(',')}`)).toEqual([
      'par1@-0.167,0.5', 'par2@0.167,0.5', 'derby1@-0.333,0', 'derby2@0.333,0', 'laser@0,0', 'strobe@0,-0.5', 'head1@-0.5,0.5', 'head2@0.5,0.5',
    ]);
    const head = m.parts![7].profile;
    expect([head.kind, head.panDeg, head.tiltDeg, head.intensity, head.defaults.color, head.defaults.gobo, head.defaults.pan]).toEqual(['spot', 540, 180, ['dimmer'], to16(15), to16(15), 32768]);
    expect(formatValue(head, 'color', to16(47))).toBe('Bleu');
    expect(formatValue(head, 'gobo', to16(79))).toBe('Gobo 2');
    expect(getProfile(m.parts![5].profile.id)!.intensity).toEqual(['dimmer', 'dimmer2']);
  });

  it('knows built-in ids', () => {
    expect(isBuiltinProfile('starway-nanokolor')).toBe(true);
    expect(isBuiltinProfile('lib-chauvet-gigbar~20~laser')).toBe(true);
    expect(isBuiltinProfile('__proto__')).toBe(false);
    expect(getProfile('__proto__')).toBeUndefined();
    expect(getProfile('constructor')).toBeUndefined();
  });

  it('counts channels of modes', () => {
    expect(modeChannelCount(getProfile('starway-nanokolor'), '4')).toBe(4);
    expect(modeChannelCount(getProfile('starway-nanokolor'), '9')).toBe(9);
    expect(modeChannelCount(getProfile('gigbar-varied-ms-es6-gig-bar-move-combined-effect-light'), '3')).toBe(61);
    expect(modeChannelCount(getProfile('starway-nanokolor'), '7')).toBe(0);
  });

  it('reads the beam wheels as the programmer shows them', () => {
    const beam = getProfile('shehds-beam-350-17r')!;
    const cases: [string, number, string][] = [
      ['gobo', 12, 'Gobo 2'],
      ['gobo', 193, 'Gobo 1 ~'],
      ['gobo', 100, 'Rotation ↻'],
      ['gobo', 128, 'Arrêt'],
      ['color', 17, 'Rouge / Vert'],
      ['color', 147, 'Vert clair / Blanc'],
      ['color', 160, 'Rotation ↻'],
      ['strobe', 255, 'Ouvert'],
    ];
    for (const [attr, d, text] of cases) expect(formatValue(beam, attr, to16(d)), `${attr} ${d}`).toBe(text);
  });
});
