// Recent shows and templates, as the Show menu lists them.
import { create } from 'zustand';
import type { RecentShow, TemplateInfo } from '../api/types';
import { api, logIgnored } from './client';

const listOrEmpty = <T>(v: T[]): T[] => (Array.isArray(v) ? v : []);
/** A list that could not be read shows as empty; the failure is logged. */
const failedAs = (command: string) => (e: unknown): never[] => {
  logIgnored(command, e);
  return [];
};

interface RecentState {
  recent: RecentShow[];
  templates: TemplateInfo[];
  refresh(): Promise<void>;
}

export const useRecentStore = create<RecentState>()((set) => ({
  recent: [],
  templates: [],
  async refresh() {
    const [recent, templates] = await Promise.all([
      api.recentShows().then(listOrEmpty, failedAs('recent_shows')),
      api.listTemplates().then(listOrEmpty, failedAs('list_templates')),
    ]);
    set({ recent, templates });
  },
}));
