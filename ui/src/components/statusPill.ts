// The outputs status pill: tone and text from the last status.
import type { Status } from '../api/types';

type PillTone = 'ok' | 'warn' | 'bad' | 'idle';

export function statusPill(status: Status | null): { tone: PillTone; text: string } {
  if (!status) return { tone: 'idle', text: 'Art-Net…' };
  if (!status.artnetOk) return { tone: 'bad', text: 'Art-Net : réseau indisponible' };
  const usbState = status.usb && typeof status.usb === 'object' ? status.usb.state : undefined;
  const usbSending = usbState === 'sending';
  const usb = usbSending ? ' · USB' : usbState === 'error' ? ' · USB en erreur' : '';
  const nodes = Array.isArray(status.nodes) ? status.nodes : [];
  if (nodes.some((n) => n.state === 'error')) return { tone: 'bad', text: `Art-Net · erreur d'envoi${usb}` };
  const active = nodes.filter((n) => n.state !== 'off');
  if (!active.length) {
    return usbSending ? { tone: 'ok', text: 'DMX USB' } : { tone: 'warn', text: `Art-Net · aucun boîtier actif${usb}` };
  }
  const s = active.filter((n) => n.state === 'sending').length;
  const t = active.length;
  if (s < t) {
    return { tone: usbSending ? 'ok' : 'warn', text: `Art-Net · ${s}/${t} boîtiers${usbSending ? '' : ' · à configurer'}${usb}` };
  }
  return { tone: usbState === 'error' ? 'warn' : 'ok', text: `Art-Net · ${s} boîtier${s > 1 ? 's' : ''}${usb}` };
}
