export { WsClient, WsRetryAfterError, terminalCloseCodes } from './ws-client';
export type { SocketLike, Timers, UrlProvider, WsClientOptions } from './ws-client';
export { wireServerEvents, screeningCompleteMessage } from './server-events';
export { startLiveConnection, ticketUrlProvider, wsUrl } from './live-connection';
