{
	"translatorID": "5f0c2a8e-3b1d-4e6a-9c7f-2d8b4a1e6c30",
	"label": "Example Journal Articles",
	"creator": "Folvendrix Desktop tests",
	"target": "^https?://journal\\.example\\.org/article/",
	"minVersion": "5.0",
	"maxVersion": "",
	"priority": 100,
	"configOptions": {
		"async": true
	},
	"inRepository": true,
	"translatorType": 4,
	"browserSupport": "gcsibv",
	"lastUpdated": "2026-12-01 10:00:00"
}

function detectWeb(doc, url) {
	return url.includes('/article/') ? 'journalArticle' : false;
}

function doWeb(doc, url) {
	return { itemType: 'journalArticle', title: doc.title, url: url };
}
