// The profile record: one fixture model as the interface knows it.

export interface ValueRange { label: string; from: number; to: number }
export interface WheelSlot { label: string; value: number; hex?: string; shake?: [number, number] }

export interface FaderControl {
  type: 'fader';
  attr: string;
  label: string;
  display: 'percent' | 'degrees' | 'raw';
  degrees?: number;
  presets?: ValueRange[];
  snap?: boolean;
  ends?: [string, string];
}
export interface ModesControl { type: 'modes'; attr: string; label: string; modes: ValueRange[] }
export interface WheelControl { type: 'wheel'; attr: string; label: string; slots: WheelSlot[]; spins?: ValueRange[]; half?: number }
export interface ActionControl {
  type: 'action';
  attr: string;
  label: string;
  value: number;
  ms: number;
  tone?: 'gold' | 'danger';
  confirm?: string;
}
export type Control = FaderControl | ModesControl | WheelControl | ActionControl;
export type SettingControl = FaderControl | ModesControl | WheelControl;

export type TabKey =
  | 'effects' | 'intensity' | 'color' | 'gobo' | 'beam' | 'position' | 'laser' | 'strobe' | 'fog' | 'special' | 'lamp' | 'matrix';
export interface ControlTab { tab: TabKey | string; controls: Control[] }

export interface ModeChannel { attr: string; fine?: boolean }
export interface ProfilePart { id: string; name: string; at: [number, number]; profile: Profile; follow?: string }
export interface ProfileMode { id: string; name: string; channels: ModeChannel[]; parts?: ProfilePart[] }
export interface ValueColumn { attr: string; label: string }

export interface Beam3d {
  deg: number;
  rays?: number;
  frostDeg?: number;
  prisms?: Record<string, number>;
  multipoint?: boolean;
  zoom?: [number, number];
  lenses?: unknown[];
}

export type FixtureKind =
  | 'beam' | 'spot' | 'wash' | 'par' | 'bar' | 'strobe' | 'fog' | 'laser' | 'effect' | 'scanner' | 'blinder' | 'dimmer' | 'other';

export interface Profile {
  id: string;
  maker: string;
  model: string;
  short?: string;
  kind: FixtureKind | string;
  source: string;
  note?: string;
  lib?: string;
  modes: ProfileMode[];
  defaultMode: string;
  defaults: Record<string, number>;
  intensity: string[];
  panDeg?: number;
  tiltDeg?: number;
  controls: ControlTab[];
  columns: ValueColumn[];
  beam3d?: Beam3d;
  size?: [number, number, number];
}
