// The command client the stores call. Tests put a recording stand-in here.
import { commandClient, type CommandClient } from '../api/commandClient';

export let api: CommandClient = commandClient;

export function setApi(client: CommandClient): void {
  api = client;
}
