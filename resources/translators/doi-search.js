{
	"translatorID": "0c9d4e1a-2b7f-4a63-8d15-e6f3a9b2c847",
	"label": "DOI Lookup",
	"creator": "Folvendrix Desktop tests",
	"target": "",
	"minVersion": "5.0",
	"maxVersion": "",
	"priority": 200,
	"inRepository": true,
	"translatorType": 8,
	"browserSupport": "gcsibv",
	"lastUpdated": "2026-12-01 10:00:00"
}

function detectSearch(item) {
	return !!item.DOI;
}
