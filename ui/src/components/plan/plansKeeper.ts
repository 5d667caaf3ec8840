// The saved plans list as the panel holds it. The list is stored whole, so a
// write before a successful read would replace plans the panel never saw:
// until the read has answered, writes are refused with the reason.
import { errorText } from '../../api/commandClient';
import { isSavedPlan } from '../../model/savedPlans';
import type { SavedPlan } from '../../model/plan';

export interface PlansClient {
  getPlans(): Promise<unknown[]>;
  setPlans(plans: unknown[]): Promise<void>;
}

const PLANS_PENDING = 'lecture en cours';

export class PlansKeeper {
  private readError: string | null = PLANS_PENDING;
  // Entries this page cannot read are written back untouched.
  private foreign: unknown[] = [];

  constructor(private readonly client: PlansClient) {}

  /** Reads the stored list; resolves to the plans to show, or null when the read failed. */
  async read(): Promise<SavedPlan[] | null> {
    try {
      const v = await this.client.getPlans();
      this.readError = null;
      this.foreign = v.filter((p) => !isSavedPlan(p));
      return v.filter(isSavedPlan);
    } catch (e) {
      this.readError = errorText(e);
      return null;
    }
  }

  /** Why a write is refused now ("Plans illisibles : …"), or null when it may go. */
  refusal(): string | null {
    return this.readError === null ? null : `Plans illisibles : ${this.readError}`;
  }

  /** Stores the whole list; rejects with the system's text when the write fails. */
  write(next: SavedPlan[]): Promise<void> {
    return this.client.setPlans([...next, ...this.foreign]);
  }
}
